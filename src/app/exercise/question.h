#ifndef QUESTION_H
#define QUESTION_H

class QWidget;

// What every question engine offers to the pages that run it.
class Question
{
public:
    enum WidgetType {
        DefaultWidget = 0
    };

    virtual ~Question() = default;

    virtual int start(bool retry) = 0;
    virtual void replay() {}
    virtual int abort() = 0;
    virtual void reset() = 0;
    virtual QWidget* getWidget(Question::WidgetType type) = 0;
    virtual void showFeedback() = 0;
};

#endif // QUESTION_H
