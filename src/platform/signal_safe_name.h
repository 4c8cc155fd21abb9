// A name that a signal handler may read at any moment: set and cleared outside handlers only,
// so that a handler always sees a complete name or none. In bytes (`SignalSafeName`), or in the
// wide characters that Windows' wide calls take (`WideSignalSafeName`).
#pragma once

#include <cstring>
#include <string>

template <typename Character>
class BasicSignalSafeName {
  public:
    void set(const std::basic_string<Character>& name) {
        clear();
        Character* copy = new Character[name.size() + 1];
        std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(Character));
        current = copy;
    }
    void clear() {
        Character* old = current;
        current = nullptr;
        delete[] old;
    }
    // None (a null pointer) when no name is set.
    const Character* get() const { return current; }

  private:
    Character* volatile current = nullptr;
};

using SignalSafeName = BasicSignalSafeName<char>;
using WideSignalSafeName = BasicSignalSafeName<wchar_t>;
