#pragma once
// The one list of OutputSettings fields, shared by the JSON reader and writer
// and by the overlay of a change, so that a new field cannot be forgotten in
// one of them. Internal to engine/settings.

#define CORVELO_OUTPUT_SETTINGS_FIELDS(FIELD)                                              \
  FIELD(format) FIELD(start) FIELD(end) FIELD(resizeMode) FIELD(width) FIELD(height)       \
  FIELD(fit) FIELD(preventUpscale) FIELD(aspectLocked) FIELD(aspectRatio) FIELD(quality)   \
  FIELD(webpLossless) FIELD(videoBitrateMode) FIELD(videoBitrate) FIELD(audioPreset)       \
  FIELD(audioBitrate) FIELD(audioSampleRate) FIELD(audioChannels) FIELD(mute)              \
  FIELD(gifFps) FIELD(gifColors) FIELD(gifLoop) FIELD(gifRepeat) FIELD(gifDither)          \
  FIELD(gifZoom) FIELD(imageMode) FIELD(framePosition) FIELD(frameTime) FIELD(frameNumber) \
  FIELD(sequenceFps) FIELD(iconSizes) FIELD(iconFit) FIELD(outputBackground)              \
  FIELD(colorEdit) FIELD(layers)
