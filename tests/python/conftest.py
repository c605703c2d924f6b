import signal
import time

import pytest


@pytest.fixture
def interrupted_soon():
    """Runs a search with an alarm 0.3 s in that raises KeyboardInterrupt, and
    checks the search let it through well before the seconds it would run
    (bench/library_interrupt.sh measures the delay: under half a second)."""

    def run(search):
        raised = {}

        def interrupt(signum, frame):
            raised["at"] = time.monotonic()
            raise KeyboardInterrupt

        previous = signal.signal(signal.SIGALRM, interrupt)
        try:
            start = time.monotonic()
            signal.setitimer(signal.ITIMER_REAL, 0.3)
            with pytest.raises(KeyboardInterrupt):
                search()
            assert "at" in raised
            assert time.monotonic() - (start + 0.3) < 2
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)

    return run
