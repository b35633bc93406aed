#ifndef ENGLISHPLURALS_H
#define ENGLISHPLURALS_H

#include <QTranslator>

// The English forms of counted texts: the interface is written in English and
// ships no translation, yet a text such as "%n question(s)" must read
// "1 question" and "2 questions". A counted source text marks its plural
// ending as "(s)"; this translator keeps the ending for any count but one.
class EnglishPlurals : public QTranslator
{
    Q_OBJECT

public:
    explicit EnglishPlurals(QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // Installs one instance on the application, once.
    static void install();
};

#endif // ENGLISHPLURALS_H
