// panel_cache.cpp -- copying the drawn panel into a texture, and showing the texture in its place.
#include "lab/panel_cache.h"

#include "lab/layout.h"

PanelCache panel;

void KeepPanel() {
    if (panel.texture == 0) {
        glGenTextures(1, &panel.texture);
        glBindTexture(GL_TEXTURE_2D, panel.texture);
        // RGB: the copy is opaque whatever alpha the framebuffer holds, so the game's blending shows it as is
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPanelWidth, kLabHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFieldSide, 0, kPanelWidth, kLabHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    panel.valid = true;
}

void ShowKeptPanel() {
    glViewport(kFieldSide, 0, kPanelWidth, kLabHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}
