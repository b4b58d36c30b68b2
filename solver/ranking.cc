// The rankings of the candidate and unsatisfied-variable stacks.
