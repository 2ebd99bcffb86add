// platform_web.cpp -- the game in a browser page: its entry, the page's side of the game's platform seams
// (app/platform.h), and the few places where emscripten's GLU and GL emulation (3.1.6, as Debian ships it)
// differ from Mesa's.
//
// Every difference between the web build and the desktop game lives here or in page_game.cpp (the page
// plays through the lab's session, so that it can record, replay and show the machine), each with the
// reason for it; world/, behaviour/, gfx/ and app/ are compiled unchanged, and each call that a function
// here replaces at link time says so where it is made. Only emscripten compiles this file.
#ifdef __EMSCRIPTEN__

// glGenerateMipmap is declared only for those who ask for the extension prototypes
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include "app/frame.h"
#include "app/platform.h"
#include "app/window.h"
#include "gfx/textures.h"
#include "web/page_game.h"

// --- GLU and GL, replaced at link time --------------------------------------------------------------------

// emscripten has no gluBuild2DMipmaps. Every picture the game ships is a power of two on each side, so
// level 0 and WebGL's own mipmap generation give the chain the desktop builds; WebGL wants the internal
// format named like the pixel format, where GLU takes 3 or 4 components.
extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height,
                                   GLenum format, GLenum type, const void* data) {
    bool powersOfTwo = width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
    if (!powersOfTwo) {
        // WebGL 1 cannot mipmap such a picture; it would show black, so say which size it was
        std::fprintf(stderr, "tavrel: a %d x %d picture is not a power of two on each side\n", width, height);
        return GLU_INVALID_VALUE;
    }
    GLenum internalFormat = (components == 4)   ? GL_RGBA
                            : (components == 3) ? GL_RGB
                                                : static_cast<GLenum>(components);
    glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, data);
    glGenerateMipmap(target);
    return 0;
}

// emscripten's gluLookAt hands its arguments to its matrix library in the wrong order and leaves the
// modelview matrix as it was, so the field drew nowhere. This is GLU's own construction: the camera's axes
// as the rows of a rotation, multiplied onto the current matrix, then the move of the eye to the origin.
extern "C" void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                          GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    double f[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    double fLength = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f) {
        c /= fLength;
    }
    // side = forward x up, then the true up = side x forward
    double s[3] = {f[1] * upZ - f[2] * upY, f[2] * upX - f[0] * upZ, f[0] * upY - f[1] * upX};
    double sLength = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& c : s) {
        c /= sLength;
    }
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Column-major, as OpenGL reads a matrix
    GLfloat m[16] = {
        static_cast<GLfloat>(s[0]),
        static_cast<GLfloat>(u[0]),
        static_cast<GLfloat>(-f[0]),
        0.0f,
        static_cast<GLfloat>(s[1]),
        static_cast<GLfloat>(u[1]),
        static_cast<GLfloat>(-f[1]),
        0.0f,
        static_cast<GLfloat>(s[2]),
        static_cast<GLfloat>(u[2]),
        static_cast<GLfloat>(-f[2]),
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
    };
    glMultMatrixf(m);
    glTranslated(-eyeX, -eyeY, -eyeZ);
}

// emscripten's immediate mode keeps a normal only with the vertex that follows it, so the one normal the
// drawing gives before each quad's four vertices throws the rest of the quad's vertex data out of line and
// the field draws as slivers. Lighting stays off, so a normal never changes a pixel: it is dropped here.
extern "C" void glNormal3f(GLfloat, GLfloat, GLfloat) {}

// Smooth shading is all WebGL knows, and what the game asks for; emscripten only writes a to-do notice to
// the console for the call.
extern "C" void glShadeModel(GLenum) {}

// The game's one hint asks for perspective-correct texturing, which WebGL always does and has no name for:
// passed on, it would only put an invalid-enum warning on the console.
extern "C" void glHint(GLenum, GLenum) {}

// --- The platform seams (app/platform.h) -----------------------------------------------------------------

// emscripten's GLUT has no spray can among its cursors and falls back to the plain arrow; the page's style
// sheet draws each cursor the game asks for, so the canvas only names it.
void SetGameCursor(InputCursor cursor) {
    const char* name = nullptr;
    switch (cursor) {
    case CURSOR_HIDDEN:
        name = "none";
        break;
    case CURSOR_SPRAY:
        name = "spray";
        break;
    case CURSOR_ARROW:
        name = "arrow";
        break;
    case CURSOR_UNCHANGED:
        return;
    }
    EM_ASM({ Module.canvas.dataset.cursor = UTF8ToString($0); }, name);
}

// A page cannot close its tab, and ending the process would tear the canvas down with the last picture:
// Esc stops the frame loop and the input instead, and the page says that the game has ended.
void QuitGame() {
    emscripten_cancel_main_loop();
    glutKeyboardFunc(nullptr);
    glutSpecialFunc(nullptr);
    glutMouseFunc(nullptr);
    glutMotionFunc(nullptr);
    glutPassiveMotionFunc(nullptr);
    EM_ASM({
        if (Module.onGameEnded) {
            Module.onGameEnded();
        }
    });
}

// --- Entry -------------------------------------------------------------------------------------------------

// The desktop entry's start-up, in its order, with three differences: the window is the page's canvas, so
// no X display is asked for; the game is played through the lab's session (web/page_game.cpp), so that the
// page can replay and record games and show what the machine does; and the browser's own frame loop
// replaces glutMainLoop (emscripten's runs the idle callback on a 4 ms timer, out of step with the screen).
// The page's script starts the first game once it has read the page's address.
int main() {
    int argc = 1;
    char program[] = "tavrel";
    char* argv[] = {program, nullptr};
    OpenGameWindow(&argc, argv, "Tavrel FSM Demo");

    glutReshapeFunc(Reshape);
    InitGame();
    // freeglut reshapes once when the window first shows; a canvas never does
    Reshape(kWindowSide, kWindowSide);

    // `?unpaced` in the address runs frames back to back, as the desktop's idle loop does, so that the two
    // frame rates can be compared
    StartPageLoop(EM_ASM_INT({ return Module.unpaced ? 1 : 0; }) != 0);
    EM_ASM({
        if (Module.onGameReady) {
            Module.onGameReady();
        }
    });
    emscripten_exit_with_live_runtime();
}

#endif  // __EMSCRIPTEN__
