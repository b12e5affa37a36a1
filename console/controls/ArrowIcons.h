#pragma once
// The arrow icons of the member and list buttons: 315 down, 316 up, 317 remove (left), 318 add
// (right), 32 by 32 pixels.
#include <QIcon>

class QPushButton;

QIcon ArrowIcon(int id);
// The arrow in place of the button's text, at its full 32 by 32 pixels.
void SetArrowIcon(QPushButton& button, int id);
