// The first tile a render context draws waits for the GL to compile its programs and the
// code for each state it draws in, far longer than the tile itself. R_WarmUp draws the
// kinds of things tiles draw (fills and strokes, opaque and translucent, sprites, patterns
// and glyphs) into `target`, a tile of the pool whose image nobody is shown, so that a
// context made ahead of time pays that cost before its first tile is asked for. The
// target-finished callback does not hear of it. 0 for success.
#pragma once

struct r_context_t;
struct r_tile;

int R_WarmUp(r_context_t* ctx, r_tile* target);
