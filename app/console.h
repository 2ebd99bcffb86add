// console.h -- standard output as a side channel: whatever becomes of it (closed, a pipe whose reader has
// gone, a pipe nobody reads), it never stops or ends the game.
#pragma once

// First thing in main, before the display is opened: descriptors 0 to 2 open (on /dev/null where they
// were closed, so the X connection can never take one), a lost reader no signal, and standard output
// buffered whole so that lines leave only through FlushConsole.
void GuardConsole();

// Sends the lines written to standard output since the last call if they can go at once; otherwise they
// are dropped. Never waits. Also runs at exit, so the exit never waits on the console either.
void FlushConsole();
