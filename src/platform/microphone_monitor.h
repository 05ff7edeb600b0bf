#pragma once
// Whether anything records from the default audio input.
namespace tarn {

class MicrophoneMonitor {
public:
    virtual ~MicrophoneMonitor() = default;
    // False without an input or a sound server. Any thread; may block briefly.
    virtual bool inUse() = 0;
};

}  // namespace tarn
