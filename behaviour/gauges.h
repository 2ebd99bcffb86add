// gauges.h -- the two rules the gauges carry: a life below 0 ends the game, a charge below 0 ends the spray.
// The frame applies them where it shows the gauges, so a flag raised there decides the end of that frame.
#pragma once

#include "behaviour/frame_drawing.h"

// What a gauge shows of a value, changing nothing: the value, or 0 for one below 0.
inline float GaugeShown(float value) {
    return (value < 0.0f) ? 0.0f : value;
}

// The life the gauge shows; raises gameOver when the life is below 0 (exactly 0 is still alive).
float LifeGaugeValue(float life);

// The charge the gauge shows; clears spraying when the charge is below 0.
float SprayGaugeValue(float spray);

// The life gauge of the frame: its rule applied, then drawn at the value it shows.
void ShowLifeGauge(const FrameDrawing& drawing, float life);

// The spray gauge of the frame, then, while spraying, the cloud around `agente` (none without an agent) as
// far out as the spray's `reach`. The gauge comes first: a charge that ran out ends spraying before the
// cloud would be drawn.
void ShowSprayGauge(const FrameDrawing& drawing, float spray, const Agente* agente, float reach);
