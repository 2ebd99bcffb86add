// page.js -- starts the game in the page: hands emscripten the canvas, shows what the game prints in the
// panel (and the browser console), and says so when the game ends or cannot start.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const panel = document.getElementById("panel");
  const status = document.getElementById("status");
  const notice = document.getElementById("notice");
  // The panel keeps the latest lines only, so a long session of F3 presses stays light
  const kPanelLines = 200;
  const errors = [];

  function show(line) {
    panel.textContent += line + "\n";
    const lines = panel.textContent.split("\n");
    if (lines.length > kPanelLines + 1) {
      panel.textContent = lines.slice(lines.length - kPanelLines - 1).join("\n");
    }
    panel.scrollTop = panel.scrollHeight;
  }

  function say(text, isError) {
    status.textContent = text;
    notice.textContent = text;
    notice.className = isError ? "error" : "";
    notice.hidden = false;
  }

  // The right button sprays; the browser's own menu must not open over the field
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());

  window.Module = {
    canvas: canvas,
    // `?unpaced` runs frames back to back instead of once per screen refresh (for measuring)
    unpaced: new URLSearchParams(location.search).has("unpaced"),
    print(line) {
      console.log(line);
      show(line);
    },
    printErr(line) {
      // emscripten's own notice that fixed-function drawing is emulated is no error of the game
      if (line.startsWith("WARNING: using emscripten GL")) {
        console.info(line);
        return;
      }
      console.error(line);
      show(line);
      errors.push(line);
    },
    onRuntimeInitialized() {
      status.textContent = "Running: press Enter to play.";
    },
    // Esc: the frame loop has stopped and the input is off, and the last picture stays on the canvas
    onGameEnded() {
      say("The game has ended. Reload the page to play again.", false);
      document.title = "Tavrel FSM Demo (ended)";
    },
    // The game stops on its own only when it cannot start, a missing picture above all; its own line
    // names the file
    onExit(code) {
      if (code !== 0) {
        const why = errors.length > 0 ? errors[errors.length - 1] : "exit status " + code;
        say("The game could not start: " + why, true);
      }
    },
    onAbort(what) {
      say("The game stopped: " + what, true);
    },
  };
})();
