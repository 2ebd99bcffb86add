// panel_cache.cpp -- copying the drawn panel into a texture, and showing the texture in its place.
#include "lab/panel_cache.h"

#include "lab/layout.h"

PanelCache panel;

void KeepPanel(const LabLayout& layout) {
    int width = layout.width - layout.panelX;
    if (panel.texture == 0) {
        glGenTextures(1, &panel.texture);
    }
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    // A window of another size needs a texture of its size
    if (panel.width != width || panel.height != layout.height) {
        panel.width = width;
        panel.height = layout.height;
        // RGB: the copy is opaque whatever alpha the framebuffer holds, so the game's blending shows it as is
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, layout.height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, layout.panelX, 0, width, layout.height);
    glBindTexture(GL_TEXTURE_2D, 0);
    panel.valid = true;
}

void ShowKeptPanel(const LabLayout& layout) {
    glViewport(layout.panelX, 0, layout.width - layout.panelX, layout.height);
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
