#pragma once

class AudioModule;
class LevelMeterView;

/// Wires a level meter to the module's player. The meter asks the module for its current
/// queue at every poll, so a queue that the module disposed of is never touched: the meter
/// then shows silence until it is detached.
namespace PlayQueueLevelMeter {

void attach(LevelMeterView& meter, AudioModule& module);
void detach(LevelMeterView& meter);

} // namespace PlayQueueLevelMeter
