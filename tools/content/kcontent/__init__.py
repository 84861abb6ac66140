"""Kelmora content tools: build the game folder from the readable sources in content/."""
