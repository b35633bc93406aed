/*
 * Gives English counted texts their plural ending without a translation file, and install() puts
 * one such translator on the application.
 */
#include "englishplurals.h"

#include <QCoreApplication>

EnglishPlurals::EnglishPlurals(QObject* parent)
    : QTranslator(parent)
{
}

QString EnglishPlurals::translate(const char*, const char* sourceText, const char*, int n) const
{
    // A negative count means an uncounted lookup, and an empty answer lets Qt fall back to the
    // source text.
    if (n < 0 || sourceText == nullptr)
        return QString();
    QString text = QString::fromUtf8(sourceText);
    if (!text.contains(QLatin1String("(s)")))
        return QString();
    // %n itself is put in by the caller after the translation.
    text.replace(QLatin1String("(s)"), n == 1 ? QString() : QStringLiteral("s"));
    return text;
}

void EnglishPlurals::install()
{
    static EnglishPlurals* installed = nullptr;
    if (installed != nullptr || QCoreApplication::instance() == nullptr)
        return;
    installed = new EnglishPlurals(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}
