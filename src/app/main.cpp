#include "app/run.hpp"

int main(int argc, char** argv) { return tarnwick::app::run(argc, argv); }
