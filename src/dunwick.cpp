/*
 * Program entry point; the run's result becomes the exit status.
 */
#include "driver/run.hpp"

int main(int argc, char** argv) { return driver::run(argc, argv); }
