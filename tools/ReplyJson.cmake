# The reply JSON printer of the protocol inspector; tools/CMakeLists.txt includes this file.
add_library(quilloras_reply_json STATIC ${CMAKE_CURRENT_LIST_DIR}/ReplyJson.cpp)
quilloras_warnings(quilloras_reply_json)
target_include_directories(quilloras_reply_json PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quilloras_reply_json PUBLIC quilloras_protocol)
