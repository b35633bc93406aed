#ifndef ONSETDETECTIONFUNCTION_H
#define ONSETDETECTIONFUNCTION_H

// Onset detection functions: one value per frame that rises when a note begins.
// Bello et al., "A tutorial on onset detection in music signals" (2005); the
// peak-based and linear-prediction variants after Glover, Lazzarini and Timoney,
// "Real-time detection of musical onsets with linear prediction and sinusoidal modeling" (2011).

// Multiplies values[i] by the Hann window of length n; a one-sample window is 1.
void hann_window(int n, double* values);

class OnsetDetectionFunction
{
public:
    OnsetDetectionFunction();
    virtual ~OnsetDetectionFunction();

    // Multiplies the frame by the window, when there is one.
    virtual void window_frame(double* frame);
    virtual int get_sampling_rate();
    virtual int get_frame_size();
    virtual int get_hop_size();
    virtual void set_sampling_rate(int value);
    // Sizes below 1 are refused.
    virtual void set_frame_size(int value);
    // Sizes below 1 are refused.
    virtual void set_hop_size(int value);
    // The value of one frame of size samples; a size other than the frame size
    // is warned about and becomes the frame size.
    virtual double process_frame(int size, double* frame);

    // One value per hop-size step over the signal (frames starting at 0 up to
    // signalSize - frame size), normalised by the largest. Throws
    // modal::Exception, writing nothing, when odf has fewer places than frames.
    void process(int signalSize, double* signal, int odfSize, double* odf);

protected:
    // Takes the frame size when it differs (with the warning); false for sizes below 1.
    bool check_frame_size(int size);

    int m_samplingRate; // 44100
    int m_frameSize; // 512
    int m_hopSize; // 256
    double* mp_window; // frame-size values, or none
};

#endif // ONSETDETECTIONFUNCTION_H
