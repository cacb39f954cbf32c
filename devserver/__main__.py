"""`python3 -m devserver` from the folder above this one."""

import sys

from devserver.server import main

sys.exit(main())
