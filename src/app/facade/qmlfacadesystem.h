#ifndef QMLFACADESYSTEM_H
#define QMLFACADESYSTEM_H

#include <QObject>
#include <QString>
#include <QStringList>

// What QML sees of the application: product names, platform, login and sync
// state, audio devices; sign-in, About, help and the fatal exit.
class QmlFacadeSystem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sku READ sku CONSTANT)
    Q_PROPERTY(QString appFamilyName READ appFamilyName CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appNameShort READ appNameShort CONSTANT)
    Q_PROPERTY(bool debugMode READ debugMode CONSTANT)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QString loginErrorMessage READ loginErrorMessage NOTIFY loginErrorMessageChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString syncStatusMessage READ syncStatusMessage NOTIFY syncStatusMessageChanged)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString qmlPath READ qmlPath CONSTANT)
    Q_PROPERTY(QString inputDeviceName READ inputDeviceName NOTIFY inputDeviceChanged)
    Q_PROPERTY(QStringList inputDeviceList READ inputDeviceList NOTIFY inputDeviceListChanged)
    Q_PROPERTY(QString outputDeviceName READ outputDeviceName NOTIFY outputDeviceChanged)
    Q_PROPERTY(QStringList outputDeviceList READ outputDeviceList NOTIFY outputDeviceListChanged)

public:
    explicit QmlFacadeSystem(QObject* parent = nullptr);

    QString sku() const;
    QString appFamilyName() const;
    QString appName() const;
    QString appNameShort() const;
    bool debugMode() const;
    bool isLoggedIn() const;
    QString loginErrorMessage() const { return m_loginErrorMessage; }
    bool isSyncing() const;
    QString syncStatusMessage() const;
    QString platform() const { return QStringLiteral("mac"); }
    QString qmlPath() const;
    QString inputDeviceName() const;
    QStringList inputDeviceList() const;
    QString outputDeviceName() const;
    QStringList outputDeviceList() const;

    // The user name is the student's e-mail address.
    Q_INVOKABLE bool tryLogin(const QString& email, const QString& password);
    Q_INVOKABLE void update();
    Q_INVOKABLE void displayAbout();
    Q_INVOKABLE void displayHelp();
    // The body of one of the help pages ("index.html", "keys.html"...), for
    // showing in the application where no browser opens them; empty when the
    // name is no help page or the page cannot be read.
    Q_INVOKABLE QString helpPage(const QString& name) const;
    // An empty message does nothing; otherwise the fatal-error dialog shows it.
    Q_INVOKABLE void die(const QString& message);

public slots:
    void refreshSyncStatus();

signals:
    void isLoggedInChanged();
    void loginErrorMessageChanged();
    void isSyncingChanged();
    void syncStatusMessageChanged();
    void inputDeviceChanged();
    void inputDeviceListChanged();
    void outputDeviceChanged();
    void outputDeviceListChanged();

private:
    QString m_loginErrorMessage;
};

#endif // QMLFACADESYSTEM_H
