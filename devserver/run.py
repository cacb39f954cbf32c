#!/usr/bin/env python3
"""Start the devserver from anywhere: `python3 devserver/run.py --port 0 ...`."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from devserver.server import main  # noqa: E402

sys.exit(main())
