// The one object of a system's interface that the process uses: made on first use and never
// destroyed, since files that stay open to the end of the process are closed through it.
#pragma once

template <typename Implementation>
Implementation& processInstance() {
    static Implementation& instance = *new Implementation;
    return instance;
}
