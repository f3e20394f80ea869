// The program's plain exception: a message and nothing else. Start-up raises it
// when the library cannot be bound; the exception display shows its text.
#pragma once

#include <stdexcept>
#include <string>

class EAppException : public std::runtime_error {
  public:
    explicit EAppException(const std::string &message) : std::runtime_error(message) {}
};
