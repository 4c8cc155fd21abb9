// A name that a signal handler may read at any moment: set and cleared outside handlers only,
// so that a handler always sees a complete name or none.
#pragma once

#include <cstring>
#include <string>

class HandlerName {
  public:
    void set(const std::string& name) {
        clear();
        char* copy = new char[name.size() + 1];
        std::memcpy(copy, name.c_str(), name.size() + 1);
        current = copy;
    }
    void clear() {
        char* old = current;
        current = nullptr;
        delete[] old;
    }
    // None (a null pointer) when no name is set.
    const char* get() const { return current; }

  private:
    char* volatile current = nullptr;
};
