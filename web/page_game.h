// page_game.h -- the game as the page plays it, through the lab's session: the frame loop the page's entry
// starts, and the status words the page's script shows (the functions it calls are in page_game.cpp).
#pragma once

// What the game is doing, for the status line
enum PageStatus {
    PAGE_PAUSED,
    PAGE_PLAYING,
    PAGE_GAME_OVER,
    PAGE_VICTORY,
    PAGE_ENDED,  // Esc: the page's loop and input have stopped
};

// Takes the page's mouse and keys and sets up the frame loop, paused until page.js starts a game.
void StartPageLoop(bool unpaced);
