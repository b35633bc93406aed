#ifndef PROBEIMAGEPLUGIN_H
#define PROBEIMAGEPLUGIN_H

// An image plug-in that reads nothing: a test places it where the application
// must or must not look for plug-ins, then sees whether it was mapped.
#include <QImageIOPlugin>

class ProbeImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "probeimageplugin.json")

public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
    QImageIOHandler* create(QIODevice*, const QByteArray& = QByteArray()) const override { return nullptr; }
};

#endif // PROBEIMAGEPLUGIN_H
