/*
 * Keeps the user's settings as Qt properties backed by the framework database. load walks the
 * meta-object's properties in declaration order, reads each stored text, falls back to a default
 * when it is missing or unusable, converts it by property type, and calls the setter. Each setter
 * checks its value, stores it back, emits its change signal, and pushes it to the audio layer, the
 * mic source's detector or the mode's note input. save writes every property's text.
 */
#include "settings.h"

#include "audio.h"
#include "database.h"
#include "debugging.h"
#include "frameworkmanager.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"

#include <QMetaProperty>
#include <QVariant>

#include <cmath>

namespace {

const char* const kModule = "qz-settings";

// The assertion reports a missing database, yet the null is still returned so that callers can
// check it.
didevevu::Database* database()
{
    didevevu::Database* db = didevevu::FrameworkManager::getInstance()->getDatabase();
    DASSERT(db, "unable to access database instance.");
    return db;
}

// These are UTF-8 bytes for the logs' %s arguments.
QByteArray text(const QString& value)
{
    return value.toUtf8();
}

} // namespace

Settings* Settings::mp_instance = nullptr;

Settings* Settings::instance()
{
    // Creation is not guarded, so the first call has to come from the main thread, as the class
    // requires.
    if (mp_instance == nullptr)
        mp_instance = new Settings;
    return mp_instance;
}

Settings::Settings()
{
    gen_init_defaults();
}

// Defaults are text and go through the same conversion as stored rows: "0.9" becomes the double
// 0.9, and "false" becomes the bool false.
void Settings::gen_init_defaults()
{
    m_defaults.insert(QStringLiteral("output_device"), QStringLiteral("<defaultOutputDevice>"));
    m_defaults.insert(QStringLiteral("output_volume"), QStringLiteral("0.9"));
    m_defaults.insert(QStringLiteral("input_device"), QStringLiteral("<defaultInputDevice>"));
    m_defaults.insert(QStringLiteral("input_sensitivity"), QStringLiteral("0.9"));
    m_defaults.insert(QStringLiteral("input_mic_noise_floor"), QStringLiteral("0.00"));
    m_defaults.insert(QStringLiteral("input_mic_peak_amplitude"), QStringLiteral("1.00"));
    m_defaults.insert(QStringLiteral("input_mic_calibrated"), QStringLiteral("false"));
    m_defaults.insert(QStringLiteral("input_default_clapping"), QStringLiteral("keyboard"));
    m_defaults.insert(QStringLiteral("input_default_playing"), QStringLiteral("mic"));
    m_defaults.insert(QStringLiteral("input_default_singing"), QStringLiteral("mic"));
}

void Settings::load()
{
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        // objectName is QObject's own property and has no settings row.
        if (name == QLatin1String("objectName"))
            continue;

        QString value;
        // Any code other than RC_OK counts as a missing row and takes the default. A name without
        // a default is skipped and keeps its member value.
        if (loadProperty(name, value) != RC_OK) {
            if (!m_defaults.contains(name)) {
                DLOG(WarnLevel, kModule, "failed to load property %s\n", property.name());
                continue;
            }
            value = m_defaults.value(name);
            DLOG(DebugLevel, kModule, "resetting property to default %s = %s\n", property.name(),
                 text(value).constData());
        } else if (!storedTextUsable(name, property.userType(), value) && m_defaults.contains(name)) {
            DLOG(WarnLevel, kModule, "stored property %s = \"%s\" is not valid; using the default \"%s\"\n",
                 property.name(), text(value).constData(), text(m_defaults.value(name)).constData());
            value = m_defaults.value(name);
        }

        // QVariant converts the text by type: "0.9" becomes 0.9 and "true" becomes true, while
        // text that does not parse as a number gives 0.
        const QVariant stored(value);
        switch (property.userType()) {
        case QMetaType::QString:
            DLOG(DebugLevel, kModule, "loaded property %s = %s\n", property.name(), text(value).constData());
            // setProperty goes through the setter, so loading also saves each value back and
            // applies it, in declaration order.
            setProperty(property.name(), value);
            break;
        case QMetaType::Int:
            DLOG(DebugLevel, kModule, "loaded property %s = %d\n", property.name(), stored.toInt());
            setProperty(property.name(), stored.toInt());
            break;
        case QMetaType::Double:
            DLOG(DebugLevel, kModule, "loaded property %s = %f\n", property.name(), stored.toDouble());
            setProperty(property.name(), stored.toDouble());
            break;
        case QMetaType::Bool:
            DLOG(DebugLevel, kModule, "loaded property %s = %d\n", property.name(), int(stored.toBool()));
            setProperty(property.name(), stored.toBool());
            break;
        default:
            // Only QString, int, double and bool properties are expected here.
            DASSERT(0, nullptr);
            break;
        }
    }
}

bool Settings::storedTextUsable(const QString& name, int type, const QString& value) const
{
    bool ok = false;
    switch (type) {
    case QMetaType::Int:
        // The whole text must parse: "12" passes, while "12x" and "" fail.
        value.toInt(&ok);
        return ok;
    case QMetaType::Double:
        // "abc" would read as 0 and a volume of 0 silences everything.
        return std::isfinite(value.toDouble(&ok)) && ok;
    case QMetaType::QString:
        if (name == QLatin1String("input_default_clapping"))
            return isValidInputSource(QStringLiteral("clapping"), value);
        if (name == QLatin1String("input_default_playing"))
            return isValidInputSource(QStringLiteral("playing"), value);
        if (name == QLatin1String("input_default_singing"))
            return isValidInputSource(QStringLiteral("singing"), value);
        // Device names and other string properties pass unchecked.
        return true;
    default:
        // Bool properties always pass, since QVariant turns any text into some bool.
        return true;
    }
}

void Settings::save()
{
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Values are written as QVariant text: the double 0.9 becomes "0.9", and a bool becomes
        // "true" or "false".
        saveProperty(QString::fromLatin1(property.name()), property.read(this).toString());
    }
}

// Nothing happens here, because every setter applies its value at once.
void Settings::apply()
{
}

int Settings::loadProperty(const QString& name, QString& value)
{
    didevevu::Database* db = database();
    if (!db)
        return RC_DB_ERROR;
    // getSetting's return code is passed through unchanged, and load compares it with RC_OK.
    return db->getSetting(name, value);
}

void Settings::saveProperty(const QString& name, const QString& value)
{
    DLOG(DebugLevel, kModule, "saved property %s = %s\n", text(name).constData(), text(value).constData());
    didevevu::Database* db = database();
    if (!db)
        return;
    const int rc = db->saveSetting(name, value);
    // A damaged file was reported when it was met; no second box.
    if (!db->isDamaged())
        DASSERT(rc == RC_OK, "unable to save setting to database.");
}

// NaN and ±infinity are refused with a warning. The calling setter then returns, leaving the
// member, the stored row and the signal untouched.
bool Settings::acceptNumber(const char* name, double value) const
{
    if (std::isfinite(value))
        return true;
    DLOG(WarnLevel, kModule, "refusing %s = %f: not a finite number", name, value);
    return false;
}

// This is the source check used by the three mode setters; a refusal is logged and changes
// nothing.
bool Settings::acceptSource(const char* name, const QString& mode, const QString& value) const
{
    if (isValidInputSource(mode, value))
        return true;
    DLOG(WarnLevel, kModule, "refusing %s = \"%s\": the %s input has no such source", name, text(value).constData(),
         text(mode).constData());
    return false;
}

// Device names are stored as given, without a check. Every setter follows the same order: member,
// stored row, signal, then apply.
void Settings::set_output_device(const QString& value)
{
    m_output_device = value;
    saveProperty(QStringLiteral("output_device"), value);
    emit changed_output_device();
    setOutputDevice(value);
}

// A refused value leaves the audio volume as it was.
void Settings::set_output_volume(double value)
{
    if (!acceptNumber("output_volume", value))
        return;
    m_output_volume = value;
    saveProperty(QStringLiteral("output_volume"), QVariant(value).toString());
    emit changed_output_volume();
    setOutputVolume(value);
}

void Settings::set_input_device(const QString& value)
{
    m_input_device = value;
    saveProperty(QStringLiteral("input_device"), value);
    emit changed_input_device();
    setInputDevice(value);
}

void Settings::set_input_sensitivity(double value)
{
    if (!acceptNumber("input_sensitivity", value))
        return;
    m_input_sensitivity = value;
    saveProperty(QStringLiteral("input_sensitivity"), QVariant(value).toString());
    emit changed_input_sensitivity();
    setInputSensitivity(value);
}

void Settings::set_input_mic_noise_floor(double value)
{
    if (!acceptNumber("input_mic_noise_floor", value))
        return;
    m_input_mic_noise_floor = value;
    saveProperty(QStringLiteral("input_mic_noise_floor"), QVariant(value).toString());
    emit changed_input_mic_noise_floor();
    // The value reaches only the mic source's detector, and only when that detector exists.
    setPitchDetectorNoiseFloor(value);
}

void Settings::set_input_mic_peak_amplitude(double value)
{
    if (!acceptNumber("input_mic_peak_amplitude", value))
        return;
    m_input_mic_peak_amplitude = value;
    saveProperty(QStringLiteral("input_mic_peak_amplitude"), QVariant(value).toString());
    emit changed_input_mic_peak_amplitude();
    setPitchDetectorPeakAmplitude(value);
}

// This is only stored and signalled, since there is nothing to apply.
void Settings::set_input_mic_calibrated(bool value)
{
    m_input_mic_calibrated = value;
    saveProperty(QStringLiteral("input_mic_calibrated"), QVariant(value).toString());
    emit changed_input_mic_calibrated();
}

void Settings::set_input_default_clapping(const QString& value)
{
    // "keyboard" or "midi" is refused for playing, and any unknown name is refused for every mode.
    if (!acceptSource("input_default_clapping", QStringLiteral("clapping"), value))
        return;
    m_input_default_clapping = value;
    saveProperty(QStringLiteral("input_default_clapping"), value);
    emit changed_input_default_clapping();
    setDefaultInputSource(QStringLiteral("clapping"), value);
}

void Settings::set_input_default_playing(const QString& value)
{
    if (!acceptSource("input_default_playing", QStringLiteral("playing"), value))
        return;
    m_input_default_playing = value;
    saveProperty(QStringLiteral("input_default_playing"), value);
    emit changed_input_default_playing();
    setDefaultInputSource(QStringLiteral("playing"), value);
}

void Settings::set_input_default_singing(const QString& value)
{
    if (!acceptSource("input_default_singing", QStringLiteral("singing"), value))
        return;
    m_input_default_singing = value;
    saveProperty(QStringLiteral("input_default_singing"), value);
    emit changed_input_default_singing();
    setDefaultInputSource(QStringLiteral("singing"), value);
}

bool Settings::isValidInputSource(const QString& mode, const QString& source)
{
    // The mic serves all three modes and the keyboard serves clapping only. Every other name,
    // "midi" included, is refused, so the setters never ask getNoteInputSource for "midi".
    if (source == QLatin1String("mic"))
        return mode == QLatin1String("clapping") || mode == QLatin1String("playing")
            || mode == QLatin1String("singing");
    if (source == QLatin1String("keyboard"))
        return mode == QLatin1String("clapping");
    return false;
}

NoteInput* Settings::getNoteInput(const QString& mode)
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    if (mode == QLatin1String("clapping"))
        return manager->clappingInput();
    if (mode == QLatin1String("playing"))
        return manager->playingInput();
    if (mode == QLatin1String("singing"))
        return manager->singingInput();
    // An unknown mode asserts and yields null, which setDefaultInputSource treats as having no
    // input yet.
    DASSERT(0, nullptr);
    return nullptr;
}

// The mode is not used. "midi" yields null without an assertion, while an unknown name asserts.
NoteInputSource* Settings::getNoteInputSource(const QString&, const QString& source)
{
    NoteInputManager* manager = NoteInputManager::getInstance();
    if (source == QLatin1String("keyboard"))
        return manager->keyboardSource();
    if (source == QLatin1String("mic"))
        return manager->micSource();
    if (source == QLatin1String("midi"))
        return nullptr;
    DASSERT(0, nullptr);
    return nullptr;
}

void Settings::setDefaultInputSource(const QString& mode, const QString& sourceName)
{
    NoteInput* input = getNoteInput(mode);
    // The mode's input may not exist yet, for example during load; the value stays stored and
    // signalled but is not applied.
    if (input == nullptr) {
        DLOG(DebugLevel, kModule, "no %s input yet; its source is applied when it exists", text(mode).constData());
        return;
    }
    NoteInputSource* source = getNoteInputSource(mode, sourceName);
    // A missing source asserts in debug builds and is then skipped, leaving the input's active
    // source unchanged.
    DASSERT(source, nullptr);
    if (source == nullptr)
        return;
    input->setActiveSource(source);
}

void Settings::setPitchDetectorNoiseFloor(double value)
{
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    // Without a mic source or detector, the value is only stored.
    if (mic == nullptr || mic->detector() == nullptr)
        return;
    mic->detector()->m_noiseFloor.store(value);
}

void Settings::setPitchDetectorPeakAmplitude(double value)
{
    // Like the noise floor, this updates the mic source's detector only, and atomically, because
    // the detector reads it from its own thread.
    MicNoteInputSource* mic = NoteInputManager::getInstance()->micSource();
    if (mic == nullptr || mic->detector() == nullptr)
        return;
    mic->detector()->m_peakAmplitude.store(value);
}

void Settings::setOutputDevice(const QString& name)
{
    DLOG_ENTERED(kModule);
    // Each of these appliers traces its entry and hands the value to Audio unchanged.
    Audio::setOutputDevice(name);
}

void Settings::setInputDevice(const QString& name)
{
    DLOG_ENTERED(kModule);
    Audio::setInputDevice(name);
}

void Settings::setOutputVolume(double value)
{
    DLOG_ENTERED(kModule);
    Audio::setOutputVolume(value);
}

void Settings::setInputSensitivity(double value)
{
    DLOG_ENTERED(kModule);
    Audio::setInputSensitivity(value);
}
