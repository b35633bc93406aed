/*
 * Reads one question's settings from a map it points to but does not own. load() walks a table of
 * five flag keys, fetching each through readValue() and turning it into a bool with toFlag(), then
 * reads captureType as an int. A key that is missing, null or of an inconvertible type ends load()
 * with false at once, so fields read before it keep their new values and the rest keep their old
 * ones. captureTypeName() maps a capture type to its name by position in a fixed table.
 */
#include "imitationquestionsettings.h"

#include "debugging.h"

namespace {

const char* const kModule = "qz-iqe";

// Indexed by the capture type value, in the order of CaptureType: 0 is "none" and 3 is
// "rhythm_and_pitch".
const char* const g_capture_type_str[] = {"none", "rhythm", "pitch", "rhythm_and_pitch"};

// Qt would read every text but "", "0" and "false" as true; a text that is
// neither a truth value nor a number is a failed conversion here, so "yes"
// reads as false.
bool toFlag(const QVariant& value)
{
    // Variants that are not text, such as a bool or an int, keep Qt's own conversion.
    if (value.userType() != QMetaType::QString && value.userType() != QMetaType::QByteArray)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // "1" or "0.5" gives true; "0" gives false; "" fails the number parse and gives false.
    return isNumber && number != 0.0;
}

} // namespace

ImitationQuestionSettings::ImitationQuestionSettings(const QMap<QString, QVariant>* settingsMap)
    : mp_settingsMap(settingsMap)
{
    DASSERT(settingsMap, nullptr);
}

bool ImitationQuestionSettings::readValue(const char* key, QMetaType::Type type, const char* typeName,
                                          QVariant& value) const
{
    // Without a map, or without the key in it, the result is an invalid QVariant, which the first
    // check reports.
    value = mp_settingsMap ? mp_settingsMap->value(QString::fromLatin1(key)) : QVariant();
    if (!value.isValid()) {
        DLOG(WarnLevel, kModule, "invalid attribute \"%s\"\n", key);
        return false;
    }
    if (value.isNull()) {
        DLOG(WarnLevel, kModule, "null attribute \"%s\"\n", key);
        return false;
    }
    // Only the type is checked here; the content is converted later, by the caller.
    if (!value.canConvert(type)) {
        DLOG(WarnLevel, kModule, "cannot convert \"%s\" to %s\n", key, typeName);
        return false;
    }
    return true;
}

bool ImitationQuestionSettings::load()
{
    struct Flag
    {
        const char* key;
        // Pointer to member, so one loop can fill each flag field from its key.
        bool ImitationQuestionSettings::*member;
    };
    static const Flag flags[] = {
        {"playbackMetronomeCountIn", &ImitationQuestionSettings::playbackMetronomeCountIn},
        {"playbackMetronome", &ImitationQuestionSettings::playbackMetronome},
        {"captureMetronomeCountIn", &ImitationQuestionSettings::captureMetronomeCountIn},
        {"captureMetronome", &ImitationQuestionSettings::captureMetronome},
        {"capturePlayback", &ImitationQuestionSettings::capturePlayback},
    };

    QVariant value;
    for (const Flag& flag : flags) {
        if (!readValue(flag.key, QMetaType::Bool, "bool", value))
            return false;
        // Writes through the member pointer into this object's field for that key.
        this->*flag.member = toFlag(value);
    }

    if (!readValue("captureType", QMetaType::Int, "int", value))
        return false;
    captureType = value.toInt();
    return true;
}

QString ImitationQuestionSettings::captureTypeName(int captureType)
{
    // Element count of the table, 4, so only 0 to 3 have a name.
    const int count = int(sizeof(g_capture_type_str) / sizeof(g_capture_type_str[0]));
    if (captureType < 0 || captureType >= count)
        return QString();
    return QString::fromLatin1(g_capture_type_str[captureType]);
}
