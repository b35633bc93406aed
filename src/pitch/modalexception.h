#ifndef MODALEXCEPTION_H
#define MODALEXCEPTION_H

#include <exception>
#include <string>

namespace modal {

// Thrown by the detection-function library when a caller's buffer cannot hold the result.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message)
        : m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace modal

#endif // MODALEXCEPTION_H
