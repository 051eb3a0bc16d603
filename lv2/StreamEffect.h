// The core's click processor as the plug-in holds it, playing click samples
// that the plug-in owns.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/CadenzProcessor.h"
#include "lv2/Clicks.h"

namespace cadenz::lv2 {

using EffectPtr = std::unique_ptr<CCadenzProcessor>;

// A stream at `quality` (1.0 to 2.0) playing `click`. Null when the core
// refuses the rate: too low for the analysis, or analysis arrays too large.
EffectPtr OpenEffect(double quality, uint32_t rate, uint16_t channels, ClickView click);

// Real-time safe. A click still sounding stops: its samples may be about to go.
void LendClick(CCadenzProcessor& effect, ClickView click);

// The control values as the settings record holds them. Float controls
// cannot hold 1.15 or 33.3; taken in hundredths they give the same doubles
// as the tool's --quality 1.15 and --volume 33.3%.
double QualityOf(float control);
double VolumeOf(float percent);

}  // namespace cadenz::lv2
