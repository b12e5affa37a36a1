#pragma once
// The shadow print: one page, "Corviskline Shadow Print", with the local date and time and the
// terminal's name above the picture, scaled by one factor to fit the page.
#include <QImage>

#include <string>

class QPrinter;

void PrintShadow(QPrinter& printer, const QImage& picture, const std::string& title);
