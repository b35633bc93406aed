#ifndef AUDIOSEQUENCERINPUTLISTENER_H
#define AUDIOSEQUENCERINPUTLISTENER_H

// Receives every captured sample of an input region, on the audio callback
// thread. All samples of one callback carry the time of its first frame, or,
// in the callback where the region begins, of the region's first frame.
class AudioSequencerInputListener
{
public:
    virtual ~AudioSequencerInputListener() = default;
    virtual void newSample(double time, short sample) = 0;
};

#endif // AUDIOSEQUENCERINPUTLISTENER_H
