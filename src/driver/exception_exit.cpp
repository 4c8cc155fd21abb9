/*
 * Rethrows the exception being handled to sort it by type, then flushes standard output and
 * reports on standard error.
 */
#include "driver/exception_exit.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "driver/console.h"

namespace {

void report(const char* text, const char* detail) noexcept {
    flushOutput();
    std::fputs(text, stderr);
    std::fputs(detail, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

int reportException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // This type and length_error derive from std::exception, so both handlers must stand
        // before the general one.
        report("zem10k: out of memory", "");
    } catch (const std::length_error&) {
        report("zem10k: out of memory", "");
    } catch (const std::exception& exception) {
        report("zem10k: internal error: ", exception.what());
    } catch (...) {
        report("zem10k: internal error: ", "an exception of unknown type");
    }
    return exceptionExitStatus;
}
