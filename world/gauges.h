// gauges.h -- the two rules the gauges carry: a life below 0 ends the game, a charge below 0 ends the spray.
// The frame applies them where it shows the gauges; drawing a gauge directly applies them too.
#pragma once

// The life the gauge shows; raises gameOver when the life is below 0, which then shows as 0.
float LifeGaugeValue(float life);

// The charge the gauge shows; clears spraying when the charge is below 0, which then shows as 0.
float SprayGaugeValue(float spray);
