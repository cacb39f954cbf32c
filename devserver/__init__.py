"""Zorvi devserver: a stand-in for the Pellin messenger server, for tests and `make run`."""
