// The look every screen of the application shares: bar and header backgrounds, the tint
// and title colours of bars, buttons, tab bars, toolbars, switches, segmented controls,
// cells and the table index, and the dark keyboard, set once at launch in the platform's
// appearance registry from the toolkit's named colours.
//
// The document browser keeps the platform's own look where it is cleared below (button
// titles, the search bar and tab bar backgrounds); segmented controls in bars keep their
// plain normal titles.
//
// Thread safety: main thread only; call before the first screen is made.
#pragma once

void configureGlobalOVStyle();
