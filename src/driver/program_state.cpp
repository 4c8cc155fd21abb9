/*
 * Holds the run-wide player and directory strings, empty until runZem10k assigns them.
 */
#include "driver/program_state.h"

std::string gameDirectory;
std::string playerId;
