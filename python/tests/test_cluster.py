"""sweep(client=...) on a Dask cluster gives the rows of the same sweep run here."""
import pandas as pd
import pytest

import torvella

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    # Two worker processes, as two machines would be.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


# The sweep, and how its axes are handed to the cluster.
SWEEPS = [
    (dict(seed=3, steps=300, runs=3, threshold=range(0, 181, 90), selection=["roulette", "hill"]), lambda v: v),
    (dict(seed=9, steps=100, runs=1, agents=[10, 50, 90], cell_size=2), iter),
]


@pytest.mark.parametrize("kwargs,given", SWEEPS, ids=["axes", "generator"])
def test_a_cluster_sweep_is_the_local_sweep(client, kwargs, given):
    got = torvella.sweep(**{k: given(v) if isinstance(v, list) else v for k, v in kwargs.items()}, client=client,
                         progress=False)
    expected = torvella.sweep(**kwargs, progress=False)
    assert list(got.columns) == list(expected.columns)
    pd.testing.assert_frame_equal(got.drop(columns="wall_seconds"), expected.drop(columns="wall_seconds"))
    assert got.attrs["sweep_identity"] == expected.attrs["sweep_identity"]


def test_a_cluster_sweep_returns_results_only(client):
    with pytest.raises(ValueError, match="^client: a sweep on a cluster returns its results only"):
        torvella.sweep(1, 10, record_every=5, client=client)
