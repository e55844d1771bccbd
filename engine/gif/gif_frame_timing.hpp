#pragma once
// The frames of a GIF output over a trim: how many, and how long each shows.
namespace corvelo {

// The larger of 1 and ceil(duration × fps − 10⁻⁸).
int gifFrameCount(double duration, int fps);

// The delay of frame `k` in hundredths of a second. Cumulative times are
// rounded, so the delays add up to round(duration × 100) and the last frame
// ends at the trim's end; every delay is at least 1.
int gifFrameDelay(int k, double duration, int fps);

}  // namespace corvelo
