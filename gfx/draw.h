// draw.h -- the picture of a frame: field, puddles, areas, goal marker, agents, mosquitoes, gauges and the
// end pictures, each one textured quad; and the table through which the frame script draws in the window.
#pragma once

#include "behaviour/frame_drawing.h"
#include "world/agente.h"
#include "world/mosquito.h"

// Every operation expects the modelview matrix current and leaves it, and its stack depth, as it found it.

// The field behind everything: the playing or the paused picture, tiled ten times along each side.
void DrawBackground();
// Every puddle, first to last.
void DrawPocas();
// The hospital area, then the ammunition area.
void DrawAreas();
// The goal marker, turned by goalSpin.
void DrawGoal();
// Every agent, first to last, with its walking picture only while playing and moving.
void DrawAgentes();
// One mosquito with its wing picture.
void DrawMosquito(const Mosquito& mosquito);
// A full-field picture over everything drawn before: the game-over or the victory slot.
void DrawOverlay(int slot);

// The pieces the frame draws once it has applied the gauges' rules itself (behaviour/gauges.h): each gauge
// at the value it shows, 0 or more, the spray cloud, and an end picture by what it shows.
void DrawLifeGauge(float shown);
void DrawSprayGauge(float shown);
// The cloud's picture covers the game's spray reach; under another it is scaled to cover that one.
void DrawSprayCloud(const Agente& agente, float reach);
void DrawEndPicture(EndPicture picture);

// The texture slot an agent shows and the one a mosquito shows. A frame counter so far out of its range
// that the slot would fall outside the texture table yields kTextureSlots, which binds no texture.
int AgenteSlot(const Agente& agente);
int MosquitoSlot(const Mosquito& mosquito);

// The GL drawing the game's frame plays: the scene layers in painter's order, the mosquito, both gauges and
// the end picture.
extern const FrameDrawing kWindowDrawing;
