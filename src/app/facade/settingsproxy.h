#ifndef SETTINGSPROXY_H
#define SETTINGSPROXY_H

#include <QObject>

class Settings;

// Gives a QML page the process's settings as a property.
class SettingsProxy : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Settings* settings READ settings NOTIFY dummy)

public:
    explicit SettingsProxy(QObject* parent = nullptr);

    // Creates the settings when nothing has yet.
    Settings* settings() const;

signals:
    // Never emitted: the settings object lives as long as the process.
    void dummy();
};

#endif // SETTINGSPROXY_H
