// The `epub render` command: one chapter page built by the EPUB kit and drawn by the page
// renderer into a PNG. argv starts at the book's path.
#pragma once

int RenderCommand(int argc, char** argv);
