/*
 * Feeds a level meter from whichever play queue the audio module has at each poll, switching
 * metering on whenever that queue changes.
 */
#include "PlayQueueLevelMeter.h"

#include "AudioModule.h"

#include "AudioQueue.h"
#include "LevelMeterView.h"

#include <array>

namespace PlayQueueLevelMeter {

void attach(LevelMeterView& meter, AudioModule& module) {
    // Only the address is kept, so the module must outlive the attachment.
    AudioModule* source = &module;
    AudioQueueRef metered = nullptr;
    meter.setLevelSource([source, metered](LevelMeterView::Levels& levels) mutable {
        AudioQueueRef queue = source->getPlayQueue();
        if (!queue)
            return;
        // Metering is set per queue, so a new one needs it before its levels are read.
        if (queue != metered) {
            const UInt32 on = 1;
            AudioQueueSetProperty(queue, kAudioQueueProperty_EnableLevelMetering, &on, sizeof on);
            metered = queue;
        }
        std::array<AudioQueueLevelMeterState, LevelMeterView::kMaxChannels> state{};
        const UInt32 channels =
            AudioQueueCopyCurrentLevels(queue, state.data(), UInt32(state.size()), false);
        for (UInt32 i = 0; i < channels && i < state.size(); ++i)
            levels.push_back({state[i].mAveragePower, state[i].mPeakPower});
    });
}

void detach(LevelMeterView& meter) {
    meter.detach();
}

} // namespace PlayQueueLevelMeter
