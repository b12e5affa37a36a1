#pragma once
// The 96 x 96 pictures of the layout catalogue, drawn from the catalogue itself: an arrangement
// shows its numbered monitors, a grouping the same monitors inside its lettered screens.
void RegisterScreenLayoutImages();
