#ifndef SETTINGS_H
#define SETTINGS_H

#include <QMap>
#include <QObject>
#include <QString>

class NoteInput;
class NoteInputSource;

// The user's settings: devices, output volume, input sensitivity, the
// microphone's calibration and the source of each input mode. Each one is a
// property stored as a row of the database's settings table under its name;
// writing it stores it, signals and applies it at once. Main thread only.
class Settings : public QObject
{
    Q_OBJECT
    // Declaration order is the order of loading: devices and volume first,
    // then the detector values, then the input sources.
    Q_PROPERTY(QString output_device READ output_device WRITE set_output_device NOTIFY changed_output_device)
    Q_PROPERTY(double output_volume READ output_volume WRITE set_output_volume NOTIFY changed_output_volume)
    Q_PROPERTY(QString input_device READ input_device WRITE set_input_device NOTIFY changed_input_device)
    Q_PROPERTY(double input_sensitivity READ input_sensitivity WRITE set_input_sensitivity
                   NOTIFY changed_input_sensitivity)
    Q_PROPERTY(double input_mic_noise_floor READ input_mic_noise_floor WRITE set_input_mic_noise_floor
                   NOTIFY changed_input_mic_noise_floor)
    Q_PROPERTY(double input_mic_peak_amplitude READ input_mic_peak_amplitude WRITE set_input_mic_peak_amplitude
                   NOTIFY changed_input_mic_peak_amplitude)
    Q_PROPERTY(bool input_mic_calibrated READ input_mic_calibrated WRITE set_input_mic_calibrated
                   NOTIFY changed_input_mic_calibrated)
    Q_PROPERTY(QString input_default_clapping READ input_default_clapping WRITE set_input_default_clapping
                   NOTIFY changed_input_default_clapping)
    Q_PROPERTY(QString input_default_playing READ input_default_playing WRITE set_input_default_playing
                   NOTIFY changed_input_default_playing)
    Q_PROPERTY(QString input_default_singing READ input_default_singing WRITE set_input_default_singing
                   NOTIFY changed_input_default_singing)

public:
    // The process's settings; whoever needs them first creates them.
    static Settings* mp_instance;
    static Settings* instance();

    Settings();

    // Reads every property from the database (or its default) and writes it
    // through its setter, so every value is stored and applied.
    void load();
    void save();
    void apply();
    int loadProperty(const QString& name, QString& value);
    void saveProperty(const QString& name, const QString& value);

    QString defaultValue(const QString& name) const { return m_defaults.value(name); }

    QString output_device() const { return m_output_device; }
    double output_volume() const { return m_output_volume; }
    QString input_device() const { return m_input_device; }
    double input_sensitivity() const { return m_input_sensitivity; }
    double input_mic_noise_floor() const { return m_input_mic_noise_floor; }
    double input_mic_peak_amplitude() const { return m_input_mic_peak_amplitude; }
    bool input_mic_calibrated() const { return m_input_mic_calibrated; }
    QString input_default_clapping() const { return m_input_default_clapping; }
    QString input_default_playing() const { return m_input_default_playing; }
    QString input_default_singing() const { return m_input_default_singing; }

    void set_output_device(const QString& value);
    void set_output_volume(double value);
    void set_input_device(const QString& value);
    void set_input_sensitivity(double value);
    void set_input_mic_noise_floor(double value);
    void set_input_mic_peak_amplitude(double value);
    void set_input_mic_calibrated(bool value);
    void set_input_default_clapping(const QString& value);
    void set_input_default_playing(const QString& value);
    void set_input_default_singing(const QString& value);

    // Mode "clapping", "playing" or "singing"; source "keyboard", "mic" or
    // "midi" (no source is built for it).
    NoteInput* getNoteInput(const QString& mode);
    NoteInputSource* getNoteInputSource(const QString& mode, const QString& source);
    void setDefaultInputSource(const QString& mode, const QString& source);
    // Whether the mode's input has a source of that name.
    static bool isValidInputSource(const QString& mode, const QString& source);

    void setPitchDetectorNoiseFloor(double value);
    void setPitchDetectorPeakAmplitude(double value);
    void setOutputDevice(const QString& name);
    void setInputDevice(const QString& name);
    void setOutputVolume(double value);
    void setInputSensitivity(double value);

signals:
    void changed_output_device();
    void changed_output_volume();
    void changed_input_device();
    void changed_input_sensitivity();
    void changed_input_mic_noise_floor();
    void changed_input_mic_peak_amplitude();
    void changed_input_mic_calibrated();
    void changed_input_default_clapping();
    void changed_input_default_playing();
    void changed_input_default_singing();

private:
    void gen_init_defaults();
    // A stored text the property cannot take (an unknown source, a number
    // that is not finite) is replaced by the default.
    bool storedTextUsable(const QString& name, int type, const QString& text) const;
    bool acceptNumber(const char* name, double value) const;
    bool acceptSource(const char* name, const QString& mode, const QString& value) const;

    QString m_output_device;
    double m_output_volume = 0.0;
    QString m_input_device;
    double m_input_sensitivity = 0.0;
    double m_input_mic_noise_floor = 0.0;
    double m_input_mic_peak_amplitude = 0.0;
    bool m_input_mic_calibrated = false;
    QString m_input_default_clapping;
    QString m_input_default_playing;
    QString m_input_default_singing;

    QMap<QString, QString> m_defaults;
};

#endif // SETTINGS_H
