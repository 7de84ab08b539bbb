"""A sample set built from dense solutions, filtered and read back."""
import tarvolin as tv
from tarvolin import experimental


def best_values(samples: experimental.SampleSet) -> dict[str, float]:
    best: dict[str, float] = {}
    for sample in samples.feasibles():
        for name, values in sample.var_values.items():
            best[name] = max(best.get(name, 0.0), sum(values.values.values()))
    return best


if __name__ == "__main__":
    samples = experimental.SampleSet.from_array([{"x": [0.0, 1.0, 1.0]}, {"x": [1.0, 0.0, 0.0]}])
    first: experimental.Sample = samples[0]
    print(len(samples), first.num_occurrences, best_values(samples), first.to_dense()["x"])
    legacy = tv.SampleSet(tv.Record({}, []), tv.Evaluation(), tv.MeasuringTime())
    print(experimental.from_old_sampleset(legacy).set_id, legacy.to_json())
