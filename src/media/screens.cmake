# The media screens: tone preview, voice tone recording, wallpapers, surveys and feedback.
# Included by src/shell/CMakeLists.txt into quilloras_screens.
set(QUILLORAS_MEDIA_SCREEN_SOURCES
  ${CMAKE_SOURCE_DIR}/src/audio/RecordViewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/FeedbackViewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/PersonalizeViewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/PlaybackViewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/PlayQueueLevelMeter.cpp
  ${CMAKE_SOURCE_DIR}/src/media/SurveyViewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/WallpaperPreviewActionSheet.cpp
  ${CMAKE_SOURCE_DIR}/src/media/WallpaperPreviewController.cpp
  ${CMAKE_SOURCE_DIR}/src/media/ZorbingPreviewActionSheet.cpp
  ${CMAKE_SOURCE_DIR}/src/media/ZorbingPreviewController.cpp
)
