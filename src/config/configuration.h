// The colour configuration of a run: the profile file, then the race-colour file.
//
// Each file is looked for in the game directory first and in the current directory second.
// When neither place has a profile file, "warning: ZEM.INI not found, assuming defaults" is
// printed and the built-in profiles OWN = 3, ENEMY = 5 and ALLY = 3 stand in for it. A missing
// race-colour file is silent and leaves every race at the default colour. Nothing here ends
// the run.
#pragma once

void loadConfiguration();
