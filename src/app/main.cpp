/*
 * Enters the application; run ends the process itself and never returns.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { tarnwick::app::run(argc, argv); }
